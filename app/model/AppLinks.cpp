#include "AppLinks.h"

#include <cctype>

namespace lumelo::app_links {

namespace {

std::string onSite(const buildinfo::BuildSettings& build, std::string_view path) {
    return "https://" + build.webHost + std::string(path);
}

}  // namespace

std::string slug(std::string_view name) {
    std::string out;
    for (char c : name) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127, which would
        // otherwise be negative chars.
        out += c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string website(const buildinfo::BuildSettings& build) {
    return onSite(build, "/apps/" + slug(buildinfo::appName(build)));
}

std::string releaseNotes(const buildinfo::BuildSettings& build) {
    return website(build) + "/release-notes";
}

std::string support(const buildinfo::BuildSettings& build) {
    return onSite(build, "/support");
}

std::string privacy(const buildinfo::BuildSettings& build) {
    return onSite(build, "/privacy");
}

}  // namespace lumelo::app_links
