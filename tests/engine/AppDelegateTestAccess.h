#pragma once

// The engine delegate's private fields, for the tests and benchmarks that set up or inspect state that
// no method of the delegate tells or sets.
#include "engine/AppDelegate.h"

struct AppDelegateTestAccess {
    static AppDelegateFields& fields(AppDelegate& delegate) { return delegate; }
};

inline AppDelegateFields& delegateFields(AppDelegate& delegate) {
    return AppDelegateTestAccess::fields(delegate);
}
