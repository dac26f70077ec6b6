#pragma once

/// Installs the program's administrator gate: while FillInfo.ini holds a password hash, each
/// guarded action asks for the password in the small dialog over the active window.
void InstallProgramAdminGate();
