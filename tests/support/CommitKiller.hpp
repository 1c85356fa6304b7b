#pragma once
// Kills the test process with SIGKILL right after a chosen commit to a store's write-ahead log:
// the moment between two writes of the game that a kill, a crash or the OS ending the game can
// choose. It wraps SQLite's default file system and watches the log's frames; a commit is over
// once the page of its commit frame has been written.
namespace gq::test {

// Makes the wrapper SQLite's default; stores opened afterwards are watched. Once per process
// (a forked child that is to be killed), before the store opens.
void InstallCommitKiller();
// SIGKILL right after the n-th commit from now (n >= 1); 0 disarms.
void KillAfterCommits(int n);
// While set, every write to a write-ahead log fails as on a full disk (nothing is written).
void FailLogWrites(bool fail);
// Disk flushes (syncs) of watched files made on the calling thread so far.
int SyncsOnThisThread();

}  // namespace gq::test
