// Stand-in for the system's informational alert: a message text, an informative text and
// the buttons, run modally. The toolkit's message box shows it; without an interface
// application on the calling thread it is written to standard error and runModal returns
// at once with the first button.
#pragma once

#include <string>
#include <vector>

namespace platform::appkit {

class Alert {
public:
    std::string messageText;
    std::string informativeText;  // UTF-8

    // The first button added is the default button; with none, the alert has "OK".
    void addButtonWithTitle(std::string title) { buttons_.push_back(std::move(title)); }
    const std::vector<std::string>& buttons() const { return buttons_; }

    // The index of the button pressed (0 for the first).
    int runModal() const;

private:
    std::vector<std::string> buttons_;
};

}  // namespace platform::appkit
