#pragma once

#include <QString>

#include <ostream>

namespace tevrok::testing {

// A Windows edition whose programs the whole-program tests run under Wine, as
// scripts/build-windows leaves it: its distribution folder (Tevrok.exe, tevrok-upload.exe, their
// DLLs and plugins), the wine-run of its build folder, and the Wine prefix this test run keeps
// for it (a 64-bit one for the x64 edition, a 32-bit one set to Windows 7 for the win7 edition),
// made before the test programs by the fixture tests of tests/CMakeLists.txt.
struct WindowsEdition {
    // "x64" or "win7", as the build and the installer name them.
    const char* name;
    QString distribution;
    QString wineRun;
    QString wineFolder;

    static const WindowsEdition& x64();
    static const WindowsEdition& win7();

    // What is missing to run the edition's programs; empty when nothing is.
    QString missing() const;
};

// The edition's name in a test's parameters.
void PrintTo(const WindowsEdition* edition, std::ostream* out);

} // namespace tevrok::testing
