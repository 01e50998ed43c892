// Compiled into the test programs that run PoCL: PoCL's compiler (LLVM) keeps allocations
// to the end of the process, so under the asan preset the leak check ignores PoCL's own
// libraries, and only those.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpocl.so\nleak:libLLVM\nleak:libclang\n";
}
