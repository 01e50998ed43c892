// The help command: opens the user guide found at start-up with the system's viewer, or
// tells the user in an error box that it is missing (also when it was installed later: the
// start-up's finding holds for the whole session).
#pragma once

class QString;

namespace brelka {

void openUserGuide();
// The menus' form: the topic is accepted and not used (the guide opens at its start).
void openHelpTopic(const QString& topic);

}  // namespace brelka
