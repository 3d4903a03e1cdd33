#pragma once
// Starting outside programs. A program is started by its absolute path with
// an argument vector, never through a shell, so no text of an argument is
// ever read as a command. The child inherits standard input, output and
// error and the environment; every other descriptor is closed in it. Each
// child is collected by a waiting thread of its own when it ends, so none
// remains as a zombie and the caller never waits for it.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hlx::process {

// Starts the program at `path` (absolute) with `arguments` as its argument
// vector (the first one is the name the program sees itself under). False,
// with nothing started, for a relative path, when no thread can be made to
// collect the child, or when the system refuses; `processId` receives the
// child's id when it starts. The file is opened first and the program run
// from that descriptor.
bool Spawn(const std::string& path, const std::vector<std::string>& arguments, pid_t* processId = nullptr);

// Spawn for a program only IsTrustedProgram accepts, judged on the opened
// file that then runs: no one can put another file in its place between the
// check and the start.
bool SpawnTrusted(const std::string& path, const std::vector<std::string>& arguments, pid_t* processId = nullptr);

// True when `path` is absolute and names a regular file of root or the user
// that its owner may run and that neither group nor others may write, in a
// folder of root or the user that neither group nor others may write: what
// runs from here runs as the user, so only a file nobody else may replace is
// started.
bool IsTrustedProgram(const std::string& path);

// The children started here that have not been collected yet.
std::size_t RunningChildren();

// Waits until every child started here has been collected; false when some
// is still running at the deadline.
bool WaitForChildren(std::chrono::milliseconds timeout);

}  // namespace hlx::process
