"""Compiles the service-table fixture with the tree's compiler, once with
every provider (it must compile) and once with one left out (it must not,
and the compiler must name the table and the field)."""
import subprocess
import sys


def compile_fixture(compiler, root, fixture, flags, defines):
    command = [compiler, "-std=c++20", "-fsyntax-only", "-I" + root] + flags + defines + [fixture]
    return subprocess.run(command, capture_output=True, text=True)


def main():
    compiler, root, fixture = sys.argv[1:4]
    flags = sys.argv[4:]
    complete = compile_fixture(compiler, root, fixture, flags, [])
    if complete.returncode != 0:
        print("the fixture with every provider does not compile:\n" + complete.stderr)
        return 1
    missing = compile_fixture(compiler, root, fixture, flags, ["-DFIXTURE_LEAVE_OUT_B"])
    if missing.returncode == 0:
        print("the fixture without a provider for m_pfnB compiles")
        return 1
    expected = "FIX_st_Services.m_pfnB has no provider"
    if expected not in missing.stderr:
        print("the compiler's message does not say \"" + expected + "\":\n" + missing.stderr)
        return 1
    if "m_pfnA has no provider" in missing.stderr:
        print("the compiler names a field that has its provider:\n" + missing.stderr)
        return 1
    print("a field without a provider does not build: " + expected)
    return 0


if __name__ == "__main__":
    sys.exit(main())
