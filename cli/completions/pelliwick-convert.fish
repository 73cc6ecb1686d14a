# fish completion for pelliwick-convert

# --file IN OUT stands alone and must come first.
function __pelliwick_convert_file_args
    set -l words (commandline -opc)
    test (count $words) -ge 2; and test "$words[2]" = --file; and test (count $words) -le 3
end

function __pelliwick_convert_files_only
    set -l words (commandline -opc)
    test (count $words) -ge 2; and test "$words[2]" = --file
end

function __pelliwick_convert_first_word
    test (count (commandline -opc)) -eq 1
end

complete -c pelliwick-convert -f
complete -c pelliwick-convert -n __pelliwick_convert_file_args -F
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -a '(__fish_complete_directories)' -d 'Game directory'

complete -c pelliwick-convert -n __pelliwick_convert_first_word -l file -d 'Convert one bitmap IN to the JPEG file OUT'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -s m -l mode -x -a 'here\t"JPEG beside each screenshot" dest\t"JPEG in the destination directory" move\t"Move each screenshot into the destination directory"' -d 'What to do with each screenshot'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -s d -l dest -x -a '(__fish_complete_directories)' -d 'The destination directory'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -s r -l rename -d "Name each result after the screenshot's time"
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -l no-rename -d "Keep each screenshot's own name"
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -s q -l quiet -d 'Print only failures'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -s j -l jobs -x -a '1 2 3 4 5 6 7 8' -d 'How many screenshots to convert at once'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -l watch -d 'Keep watching the game folder for new screenshots'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -l list-games -d 'List the games found and exit'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -s h -l help -d 'Show the help and exit'
complete -c pelliwick-convert -n 'not __pelliwick_convert_files_only' -l version -d 'Show the version and exit'
