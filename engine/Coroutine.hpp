#pragma once
// One place that pulls in the coroutine support, so toolchains that only ship the
// experimental header still compile the engine.
#if __has_include(<coroutine>)
#include <coroutine>
namespace gq::co {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace gq::co
#else
#include <experimental/coroutine>
namespace gq::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace gq::co
#endif
