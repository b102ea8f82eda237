// The file, folder and volume primitives (module Interfac/File), with the globals that name the
// running executable.
#pragma once

#include <cstdint>
#include <string>

// Free space in units of 1024 bytes from a drive's geometry, computed in 64 bits: the sectors
// free, halved together with the unit until the unit divides the sector size.
uint64_t FreeKilobytes(uint32_t bytesPerSector, uint32_t sectorsPerCluster, uint32_t freeClusters);

// The path a rename gives: everything after the last '\' (else after the last ':', else the
// whole path) replaced by the new name.
std::string RenamedPath(const std::string& path, const std::string& newName);
