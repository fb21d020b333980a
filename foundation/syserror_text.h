// Texts of system result codes: a name and a description for an error box.
#pragma once

#include <cstdint>

// The DirectDraw results by their whole value; any other code goes to GetWin32ErrorText. Both outputs
// point to constant text or to a buffer of the calling thread that its next call overwrites.
void GetDDrawErrorText(int32_t hrCode, const char** lplpName, const char** lplpDescription);

// Any code: the Win32 and RPC error of its low 16 bits, behind its facility's name.
void GetWin32ErrorText(uint32_t dwCode, const char** lplpName, const char** lplpDescription);
