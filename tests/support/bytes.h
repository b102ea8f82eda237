// Fields of test fixtures as bytes, in either byte order, and read back or spoiled in place: the one
// place the tests build binary fixtures from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Big16(uint32_t value);
std::string Big32(uint32_t value);
std::string Little16(uint32_t value);
std::string Little32(uint32_t value);

uint32_t Big32At(const std::string& bytes, size_t at);
uint16_t Big16At(const std::string& bytes, size_t at);
uint32_t Little32At(const std::string& bytes, size_t at);
void PutBig32(std::string& bytes, size_t at, uint32_t value);
void PutBig16(std::string& bytes, size_t at, uint16_t value);
