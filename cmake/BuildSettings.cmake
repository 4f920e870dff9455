# What a distributor sets when building Lumelo: the values the app shows about
# itself and the addresses it talks to. The one place that defines them; the
# app reads them through lumelo/buildinfo/BuildSettings.h.
set(LUMELO_DISPLAY_NAME "Lumelo" CACHE STRING "The application's display name")
set(LUMELO_SHORT_VERSION "${PROJECT_VERSION}" CACHE STRING "The version people see, such as 1.2")
set(LUMELO_BUILD_NUMBER "" CACHE STRING "The build number shown after the version; empty for none")
set(LUMELO_WEB_HOST "quarnfield.com" CACHE STRING "Host name of the maker's web site (links, feedback)")
set(LUMELO_UPDATE_FEED_URL "" CACHE STRING "HTTPS address of the release feed; empty: updates not configured")
# A distribution package (scripts/package.sh) is updated by the system's
# package manager: the app then checks for nothing and says so.
option(LUMELO_UPDATES_BY_PACKAGE_MANAGER "Updates come through the system's package manager" OFF)
# The version text every program prints for --version: "1.2 (7)", "1.2".
if(LUMELO_SHORT_VERSION STREQUAL "")
  set(LUMELO_VERSION_TEXT "0.0.0")
else()
  set(LUMELO_VERSION_TEXT "${LUMELO_SHORT_VERSION}")
endif()
if(NOT LUMELO_BUILD_NUMBER STREQUAL "")
  string(APPEND LUMELO_VERSION_TEXT " (${LUMELO_BUILD_NUMBER})")
endif()
# The feedback signing secret. Empty unless the builder sets it; never printed.
set(LUMELO_FEEDBACK_SECRET "" CACHE STRING "Feedback signing secret; empty: feedback not available")
mark_as_advanced(LUMELO_FEEDBACK_SECRET)
