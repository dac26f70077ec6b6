#pragma once

// The two-byte GBK table taken from the system converter (generated, see tools/gbk/).
namespace GbkTable {
constexpr int FirstLead = 0x81;
constexpr int LeadCount = 0xFE - 0x81 + 1;
constexpr int FirstTrail = 0x40;
constexpr int TrailCount = 0xFE - 0x40 + 1;

// Unicode of byte 0x80 (the euro sign in code page 936).
extern const char16_t SingleByte80;
// Indexed (lead - FirstLead) * TrailCount + (trail - FirstTrail); 0 = no character.
extern const char16_t TwoByte[LeadCount * TrailCount];
}  // namespace GbkTable
