#pragma once
// What ended runs of the program left behind: their work folders (export
// tracks, sound being made) and the hidden temporaries of interrupted saves
// in the folders the user keeps clips and exports in. Only the program that
// holds the single-instance lock calls this, at its start.
struct VRRegistryData;

void RemoveStaleTemporaries(const VRRegistryData& saved);
