// Prints the effect table, one effect a line: raw value, title, blurb and
// whether it follows speed, separated by tabs. The list checks compare the
// effect lists outside the code with this.
#include <iostream>

#include "lumelo/light/GlowEffect.h"

int main() {
    for (const lumelo::glow_effect::Row& row : lumelo::glow_effect::rows) {
        std::cout << row.rawValue << '\t' << row.title << '\t' << row.blurb << '\t'
                  << (row.usesSpeed ? "yes" : "no") << '\n';
    }
}
