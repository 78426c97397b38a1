#pragma once

namespace corvane {

// Caption of the main window and of every message box, and the program's title on the system.
inline constexpr const char* AppTitle = "Corvane 3.40";

}  // namespace corvane
