#pragma once
// The session's runtime folder (XDG_RUNTIME_DIR) for programs started
// without one (a root shell, a service, a container): Qt's window system
// looks for it and warns on stderr when it is not set.

namespace kiv {

// Sets XDG_RUNTIME_DIR, when it is not set, to a folder of this user's
// alone (mode 0700): TMPDIR's runtime-USER, made when missing, as Qt would
// choose, or a new private folder when that one belongs to someone else or
// is no folder; the latter goes when the program ends. Call before the
// application object is made.
void KivEnsureRuntimeFolder();

} // namespace kiv
