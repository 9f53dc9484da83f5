#pragma once
// Qt's PDF engine compresses every page through buffers of 10 MB. With the C
// library's default memory settings blocks that large are taken from the
// system and handed back after each page, so every page pays for mapping,
// faulting in and trimming them again, a large share of the time a short
// page takes. KivKeepPdfPageBuffers keeps blocks of that size in the heap
// for the rest of the process; it is called when a document begins and is
// cheap to call again. Peak memory does not grow: only the pages of the
// buffers that are written are ever touched.

namespace kiv {

// Keeps blocks of the PDF engine's buffer size in the heap from now on; does
// nothing where the heap settings are not available.
void KivKeepPdfPageBuffers();
// Whether this build can keep them (the GNU C library's heap settings).
bool KivPdfPageBuffersAvailable();

} // namespace kiv
