#!/usr/bin/env bash
# Builds the Debian package from the programs of a build tree and checks what it installs.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
# The package must hold exactly the files of packaging/contents.txt, owned by root with the
# usual modes, with computed dependencies and no lintian error; unpacked into a scratch root its
# pelliwick-convert must run and convert, and its desktop entry and metadata must validate.
# Exits 77 (skipped) when the packaging tools are missing.
set -uo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3

missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps lintian file gzip readelf desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
    echo "SKIPPED: the package is not checked, these tools are missing: ${missing[*]}"
    echo "(make test installs them: dpkg-dev, lintian, file, binutils, desktop-file-utils, appstream)"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$source/scripts/package.sh" "$build" "$scratch/out" || {
    echo "FAIL: the package could not be built or lintian finds errors in it"
    exit 1
}
debs=("$scratch"/out/pelliwick_*.deb)
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "pelliwick_${version}-1_${arch}.deb" ]] ||
    fail "the package is named $(basename "$deb"), expected pelliwick_${version}-1_${arch}.deb"

# The control fields that matter to apt and to a user browsing packages.
fields=(
    "Package=pelliwick"
    "Version=${version}-1"
    "Architecture=${arch}"
    "Section=graphics"
    "Priority=optional"
)
for field in "${fields[@]}"; do
    name=${field%%=*}
    value=$(dpkg-deb -f "$deb" "$name")
    [[ $value == "${field#*=}" ]] || fail "control field $name is '$value', expected '${field#*=}'"
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$maintainer' is not 'Name <address>'"
# Computed by dpkg-shlibdeps from what the programs link, so each library is there by name.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libjpeg62-turbo libpng16-16 libqt6widgets6 libqt6svg6 libwebp7 libavif15 \
    libjxl0.7; do
    [[ $depends =~ (^|, )$library( |,|$) ]] || fail "Depends lacks $library: '$depends'"
done

# Exactly the expected files, owned by root, folders and programs 0755, the rest 0644.
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
expected=$(grep -v -e '^#' -e '^$' "$source/packaging/contents.txt" | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
    fail "the package's files differ from packaging/contents.txt (< expected, > in the package):"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]'
fi
while read -r mode owner _ _ _ path _; do
    [[ $owner == root/root ]] || fail "$path is owned by $owner"
    case $mode:$path in
    d*) want=drwxr-xr-x ;;
    *:./usr/bin/* | *:./usr/lib/pelliwick/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
    esac
    [[ $mode == "$want" ]] || fail "$path has mode $mode, expected $want"
done <<<"$listing"

# Installed into a scratch root, the programs run from there on the system's libraries alone.
root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb cannot unpack the package"
for binary in "$root/usr/bin/pelliwick" "$root/usr/bin/pelliwick-convert" \
    "$root/usr/lib/pelliwick/pelliwick-encoder"; do
    program=${binary##*/}
    [[ $(file -b "$binary") == *ELF*", stripped"* ]] || fail "$program is not a stripped ELF program"
    if readelf -d "$binary" | grep -qE 'RPATH|RUNPATH'; then
        fail "$program carries a library search path"
    fi
    if ldd "$binary" | grep -q 'not found'; then
        fail "$program lacks libraries: $(ldd "$binary" | grep 'not found' | tr -s ' \t' ' ')"
    fi
done
# The programs load the libraries of WebP, AVIF and JPEG XL only through the encoder helper.
for program in pelliwick pelliwick-convert; do
    heavy=$(ldd "$root/usr/bin/$program" | grep -oE 'lib(jxl|avif|hwy|aom|dav1d|rav1e|SvtAv1Enc|gav1|webp)[^ ]*')
    [[ -z $heavy ]] || fail "$program links $(echo $heavy)"
done

convert=$root/usr/bin/pelliwick-convert
home=$scratch/home
mkdir -p "$home"
run() { env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$convert" "$@"; }
output=$(run --version 2>&1) || fail "pelliwick-convert --version fails: $output"
[[ $output == *"$version"* ]] || fail "pelliwick-convert --version says '$output', not $version"

# A 2 x 2 bitmap, 24 bits a pixel, each row padded to 8 bytes: blue, green / red, white.
bitmap() {
    printf 'BM\x46\0\0\0\0\0\0\0\x36\0\0\0'
    printf '\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0'
    printf '\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0'
    printf '\0\0\xff\xff\xff\xff\0\0'
    printf '\xff\0\0\0\xff\0\0\0'
}
bitmap >"$scratch/in.bmp"
output=$(run --file "$scratch/in.bmp" "$scratch/out.jpg" 2>&1) || fail "--file fails: $output"
[[ $(file -b "$scratch/out.jpg") == JPEG*", 2x2,"* ]] || fail "--file wrote no 2x2 JPEG"

game=$scratch/UT2003
mkdir -p "$game/System"
bitmap >"$game/System/Shot0001.bmp"
output=$(run -m here -q "$game" 2>&1) || fail "converting a game's screenshot fails: $output"
[[ -e $game/System/Shot0001.bmp ]] && fail "the converted screenshot was not deleted"
[[ $(file -b "$game/System/Shot0001.jpg") == JPEG*", 2x2,"* ]] ||
    fail "the game's screenshot was not converted to a 2x2 JPEG: $output"
# JPEG XL takes the helper where the package put it, found from the installed program.
bitmap >"$game/System/Shot0002.bmp"
output=$(run -m here -q --format jxl "$game" 2>&1) || fail "converting to JPEG XL fails: $output"
[[ $(file -b "$game/System/Shot0002.jxl") == *"JPEG XL"* ]] ||
    fail "the game's screenshot was not converted to JPEG XL: $output"

# The desktop entry and the metadata as installed, and what they name is installed with them.
app=org.pelliwick.Pelliwick
desktop=$root/usr/share/applications/$app.desktop
output=$(desktop-file-validate "$desktop" 2>&1) || fail "the desktop entry does not validate: $output"
output=$(appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" 2>&1) ||
    fail "the AppStream metadata does not validate: $output"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x $root/usr/bin/$exec_program ]] || fail "the desktop entry runs '$exec_program', not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
    fail "the desktop entry's icon '$icon' is not installed"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" \
    "$root/usr/share/metainfo/$app.metainfo.xml" || fail "the metadata launches no installed entry"
# The user unit starts the installed program, wherever the package was built.
unit=$root/usr/lib/systemd/user/pelliwick-watch.service
[[ $(sed -n 's/^ExecStart=//p' "$unit") == "/usr/bin/pelliwick-convert --watch" ]] ||
    fail "the user unit does not start /usr/bin/pelliwick-convert --watch"
for page in pelliwick pelliwick-convert; do
    gzip -t "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null || fail "man page $page is not gzip"
done

if ((failures > 0)); then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "the package $(basename "$deb") installs what it should, and it runs"
