#include "cli/commandline.h"

#include "convert/conversionrun.h"

namespace pelliwick::cli {

std::optional<ConversionMode> modeFromName(const std::string& name) {
    if (name == "here") {
        return ConversionMode::Here;
    }
    if (name == "dest") {
        return ConversionMode::ToDestination;
    }
    if (name == "move") {
        return ConversionMode::Move;
    }
    return std::nullopt;
}

namespace {

// Splits "--name=value" into its two halves; a plain argument has no value.
std::pair<std::string, std::optional<std::string>> splitLong(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) != 0 || equals == std::string::npos) {
        return {arg, std::nullopt};
    }
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// The number of jobs as given, or the problem with it.
std::optional<unsigned> jobsFromText(const std::string& text, std::string& error) {
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + static_cast<int>(kMaxJobs)) {
        return static_cast<unsigned>(text[0] - '0');
    }
    error = "the number of jobs must be from 1 to " + std::to_string(kMaxJobs) + ", not '" + text +
            "'";
    return std::nullopt;
}

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    if (!args.empty() && args[0] == "--file") {
        if (args.size() != 3) {
            result.error = "--file takes an input bitmap and an output JPEG file";
            return result;
        }
        o.action = Action::File;
        o.bmpFile = args[1];
        o.jpegFile = args[2];
        return result;
    }

    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (o.gameDirectory) {
                result.error = "more than one game directory given ('" + *o.gameDirectory +
                               "' and '" + arg + "')";
            } else {
                o.gameDirectory = arg;
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            const auto split = splitLong(arg);
            const std::string& name = split.first;
            const std::optional<std::string>& inlineValue = split.second;
            auto value = [&]() -> std::optional<std::string> {
                if (inlineValue) {
                    return inlineValue;
                }
                if (i + 1 < args.size()) {
                    return args[++i];
                }
                result.error = "option " + name + " needs a value";
                return std::nullopt;
            };
            auto noValue = [&]() {
                if (inlineValue) {
                    result.error = "option " + name + " takes no value";
                }
            };
            if (name == "--help") {
                noValue();
                o.action = Action::Help;
            } else if (name == "--version") {
                noValue();
                o.action = Action::Version;
            } else if (name == "--list-games") {
                noValue();
                o.action = Action::ListGames;
            } else if (name == "--rename") {
                noValue();
                o.rename = true;
            } else if (name == "--no-rename") {
                noValue();
                o.rename = false;
            } else if (name == "--quiet") {
                noValue();
                o.quiet = true;
            } else if (name == "--watch") {
                noValue();
                o.watch = true;
            } else if (name == "--mode") {
                if (auto v = value()) {
                    const auto mode = modeFromName(*v);
                    if (!mode) {
                        result.error = "unknown mode '" + *v + "' (use here, dest or move)";
                    } else {
                        o.mode = *mode;
                    }
                }
            } else if (name == "--jobs") {
                if (auto v = value()) {
                    o.jobs = jobsFromText(*v, result.error);
                }
            } else if (name == "--dest") {
                if (auto v = value()) {
                    o.destinationDirectory = *v;
                }
            } else if (name == "--file") {
                result.error = "--file must come first, followed by IN.bmp and OUT.jpg";
            } else {
                result.error = "unknown option '" + name + "'";
            }
            continue;
        }
        // Short options, which may be grouped: -rq, -mdest, -d DIR.
        for (std::size_t k = 1; k < arg.size() && result.error.empty(); ++k) {
            const char letter = arg[k];
            if (letter == 'r') {
                o.rename = true;
            } else if (letter == 'q') {
                o.quiet = true;
            } else if (letter == 'h') {
                o.action = Action::Help;
            } else if (letter == 'm' || letter == 'd' || letter == 'j') {
                std::string v;
                if (k + 1 < arg.size()) {
                    v = arg.substr(k + 1);
                } else if (i + 1 < args.size()) {
                    v = args[++i];
                } else {
                    result.error = std::string("option -") + letter + " needs a value";
                    break;
                }
                if (letter == 'd') {
                    o.destinationDirectory = v;
                } else if (letter == 'j') {
                    o.jobs = jobsFromText(v, result.error);
                } else if (const auto mode = modeFromName(v)) {
                    o.mode = *mode;
                } else {
                    result.error = "unknown mode '" + v + "' (use here, dest or move)";
                }
                break;
            } else {
                result.error = std::string("unknown option '-") + letter + "'";
            }
        }
    }
    return result;
}

}  // namespace pelliwick::cli
