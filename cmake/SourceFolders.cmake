# Every top-level folder with C++ sources; scripts/format.sh reads this list too.
set(LUMELO_SOURCE_FOLDERS app bench contract core fuzz hook music platform testing tests tools widgets)
