#pragma once
// Saved progress in a page. The store's file lives in /data, an in-memory folder that pre.js
// fills from the browser's storage (IndexedDB) before main() runs. What SQLite commits lands
// in that folder at once; these calls copy it back to the browser's storage.
namespace gq {

// Called after every frame: when a file in /data has changed since the last look, the folder
// is copied to the browser's storage. Returns at once; the copy finishes between frames, one
// at a time, and a copy asked for while one runs follows it. pre.js does the same when the
// page is hidden or left.
void SyncStoredProgress();

// False when the browser gave the page no lasting storage (private windows, storage switched
// off): the folder then lives in memory only and is lost with the page.
bool StoredProgressIsKept();

}  // namespace gq
