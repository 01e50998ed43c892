// The error the stand-in host raises for its own problems (bad options, unreadable frames,
// a module that does not load). Problems of the effect are reported as outcomes instead.
#pragma once

#include <stdexcept>
#include <string>

namespace brelka::standin {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace brelka::standin
