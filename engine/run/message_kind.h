#pragma once

namespace pagrove {

// What a message box says: its icon and its title.
enum class MessageKind { Error, Warning, Information };

}  // namespace pagrove
