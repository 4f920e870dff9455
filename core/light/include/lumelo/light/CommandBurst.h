#pragma once

#include <optional>
#include <vector>

#include "lumelo/light/GlowCommand.h"

namespace lumelo {

// Commands that arrived together (a burst of notifications), folded as they
// come into their net effect, in constant memory whatever their number.
//
// An effect or a brightness leaves the last one given and switches the light
// on; "on" and "off" set the switch; a toggle flips it. So the effect and the
// brightness are the last of each, and the switch is the last setting of it
// (an effect and a brightness count as "on") flipped by the toggles after it,
// or, with none, the toggles alone by their parity.
class CommandBurst {
  public:
    void add(const GlowCommand& command);
    bool empty() const { return count_ == 0; }
    // How many commands were added since the burst began.
    long count() const { return count_; }

    // At most four commands that, performed in this order, leave the light
    // where performing every added command in turn would have; the burst
    // begins anew.
    std::vector<GlowCommand> take();

  private:
    std::optional<GlowCommand> brightness_;
    std::optional<GlowCommand> effect_;
    std::optional<bool> switchedOn_;  // by the last command that set the switch
    bool flipped_ = false;            // an odd number of toggles since then
    bool open_ = false;
    long count_ = 0;
};

}  // namespace lumelo
