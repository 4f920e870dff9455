#pragma once

#include <string>
#include <string_view>

#include "lumelo/buildinfo/BuildSettings.h"

namespace lumelo::app_links {

// The name in addresses: `name` in lower case with every space made "-"
// ("Lumelo Beta" → "lumelo-beta").
std::string slug(std::string_view name);

// HTTPS addresses on the maker's web site (the build's web host).
std::string website(const buildinfo::BuildSettings& build = buildinfo::buildSettings());
std::string releaseNotes(const buildinfo::BuildSettings& build = buildinfo::buildSettings());
std::string support(const buildinfo::BuildSettings& build = buildinfo::buildSettings());
std::string privacy(const buildinfo::BuildSettings& build = buildinfo::buildSettings());

}  // namespace lumelo::app_links
