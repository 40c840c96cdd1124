// One core per program directory, across sessions: a named semaphore in the
// global namespace whose name is made from the directory. It is created in
// one step and ERROR_ALREADY_EXISTS tells that another core holds it, so two
// starts at the same moment cannot both pass.
#pragma once

#include <windows.h>

#include <cstddef>

// "tolvane32.vessoq.run." and at most 60 characters of the directory,
// lower-cased, with ':', '\' and '/' turned into '.'.
void instance_semaphore_name(const char* program_directory, char* out, size_t size);

// The semaphore lives in the namespace every session shares.
#define INSTANCE_NAMESPACE "Global\\"

enum instance_result : int {
    INSTANCE_TAKEN = 0,
    INSTANCE_ALREADY_RUNNING = 1,
    INSTANCE_FAILED = 2,  // the semaphore could not be created
};

// On INSTANCE_TAKEN *handle stays open for the rest of the run.
instance_result take_instance_semaphore(const char* program_directory, HANDLE* handle);
