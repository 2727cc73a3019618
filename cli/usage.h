#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace valix {

// The French usage text that --help and -h print: synopsis, every option with its range and
// default, both roads, an example, the environment variable and the exit statuses.
std::string usageText();

// "Valix 1.0" on the first line, then one line per linked library with its version.
std::string versionText();

// The text that an informative option asks for (usage for --help and -h, versions for
// --version, the Dream Machine catalogue for --programmes), or nothing for any other argument.
std::optional<std::string> infoText(std::string_view option);

}  // namespace valix
