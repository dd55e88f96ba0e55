// Traffic counters on given interface tables: which entry wins, what a failure keeps, and the
// table size carried from one refresh to the next.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "network/traffic_counters.h"

namespace {

struct Interface {
  DWORD index;
  DWORD readable;  // GetIfEntry's answer
  DWORD in;
  DWORD out;
};

// An interface table given by the test. The sizing call reports sizing_size (or the table's
// own size); the reading call answers read_result.
class GivenTable final : public network::InterfaceTable {
 public:
  // A null table is the sizing call: it records the size it was handed as a hint and reports
  // sizing_size, or the real table size, with ERROR_INSUFFICIENT_BUFFER. A reading call fails
  // first with read_result, then with ERROR_INSUFFICIENT_BUFFER when the buffer is smaller than
  // TableBytes.
  DWORD GetInterfaceInfo(IP_INTERFACE_INFO* table, ULONG* size) override {
    if (!table) {
      size_hints.push_back(*size);
      *size = sizing_size ? *sizing_size : TableBytes();
      return ERROR_INSUFFICIENT_BUFFER;
    }
    if (read_result != NO_ERROR) return read_result;
    if (*size < TableBytes()) return ERROR_INSUFFICIENT_BUFFER;
    // NumAdapters may claim more entries than are written; only interfaces.size() entries are
    // filled, so a claimed count of 1000 with two interfaces still leaves just indices 11 and 12
    // in the block.
    table->NumAdapters = listed_count >= 0 ? listed_count : static_cast<LONG>(interfaces.size());
    // Entries are addressed from the Adapter offset, so any number of them can follow the header
    // in the caller's block.
    auto* entries = reinterpret_cast<IP_ADAPTER_INDEX_MAP*>(
        reinterpret_cast<unsigned char*>(table) + offsetof(IP_INTERFACE_INFO, Adapter));
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
      entries[i] = IP_ADAPTER_INDEX_MAP{};
      entries[i].Index = interfaces[i].index;
    }
    return NO_ERROR;
  }
  // Every index asked is recorded in order; an index not in the table answers ERROR_INVALID_DATA,
  // and an entry's in/out reach the row only when its readable value is NO_ERROR.
  DWORD GetIfEntry(MIB_IFROW* row) override {
    asked.push_back(row->dwIndex);
    for (const Interface& i : interfaces) {
      if (i.index != row->dwIndex) continue;
      if (i.readable != NO_ERROR) return i.readable;
      row->dwInOctets = i.in;
      row->dwOutOctets = i.out;
      return NO_ERROR;
    }
    return ERROR_INVALID_DATA;
  }
  // Example: two interfaces take offsetof(IP_INTERFACE_INFO, Adapter) plus twice
  // sizeof(IP_ADAPTER_INDEX_MAP).
  ULONG TableBytes() const {
    return static_cast<ULONG>(offsetof(IP_INTERFACE_INFO, Adapter) +
                              interfaces.size() * sizeof(IP_ADAPTER_INDEX_MAP));
  }

  std::vector<Interface> interfaces;
  const ULONG* sizing_size = nullptr;
  DWORD read_result = NO_ERROR;
  LONG listed_count = -1;  // the count the table claims; -1: the real count
  std::vector<ULONG> size_hints;
  std::vector<DWORD> asked;
};

TEST(TrafficCounters, ARefreshKeepsTheLastReadableInterfaceOrFailsKeepingTheCounters) {
  // As sizing_size, this makes the sizing call report 0 bytes, which Refresh must reject before
  // reading the table or asking any interface.
  const ULONG zero = 0;
  const struct {
    const char* what;
    std::vector<Interface> interfaces;
    const ULONG* sizing_size;
    DWORD read_result;
    LONG listed_count;
    bool refreshed;
    DWORD in, out;
    std::vector<DWORD> asked;
  } cases[] = {
      {"last of three wins, no sum",
       {{11, NO_ERROR, 100, 10}, {12, NO_ERROR, 200, 20}, {13, NO_ERROR, 300, 30}},
       nullptr, NO_ERROR, -1, true, 300, 30, {11, 12, 13}},
      {"an unreadable last entry is skipped",
       {{11, NO_ERROR, 100, 10}, {12, NO_ERROR, 200, 20}, {13, ERROR_NOT_FOUND, 300, 30}},
       nullptr, NO_ERROR, -1, true, 200, 20, {11, 12, 13}},
      {"no entry readable: true, counters kept",
       {{11, ERROR_NOT_FOUND, 100, 10}}, nullptr, NO_ERROR, -1, true, 7, 8, {11}},
      {"empty table: true, counters kept", {}, nullptr, NO_ERROR, -1, true, 7, 8, {}},
      {"size 0: false", {{11, NO_ERROR, 100, 10}}, &zero, NO_ERROR, -1, false, 7, 8, {}},
      {"table unreadable: false",
       {{11, NO_ERROR, 100, 10}}, nullptr, ERROR_NO_DATA, -1, false, 7, 8, {}},
      {"a count beyond the block reads only what lies in it",
       {{11, NO_ERROR, 100, 10}, {12, NO_ERROR, 200, 20}}, nullptr, NO_ERROR, 1000, true, 200,
       20, {11, 12}},
      {"counters above 2^31 are kept whole",
       {{11, NO_ERROR, 3000000000u, 4294967295u}}, nullptr, NO_ERROR, -1, true, 3000000000u,
       4294967295u, {11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GivenTable table;
    table.interfaces = c.interfaces;
    table.sizing_size = c.sizing_size;
    table.read_result = c.read_result;
    table.listed_count = c.listed_count;
    CNetWorkDataStream counters(table);
    // Starting values 7 and 8 tell cases that keep the counters apart from cases that overwrite
    // them.
    counters.m_dwInOctets = 7;
    counters.m_dwOutOctets = 8;
    EXPECT_EQ(counters.Refresh(), c.refreshed);
    EXPECT_EQ(counters.m_dwInOctets, c.in);
    EXPECT_EQ(counters.m_dwOutOctets, c.out);
    // Cases that fail before reading the table expect no interface to be asked.
    EXPECT_EQ(table.asked, c.asked);
  }
}

TEST(TrafficCounters, StartAtZeroAndPassTheLastTableSizeBackAsAHint) {
  GivenTable table;
  table.interfaces = {{5, NO_ERROR, 1, 2}};
  CNetWorkDataStream counters(table);
  EXPECT_EQ(counters.m_ulTableSize, 0u);
  EXPECT_EQ(counters.m_dwInOctets, 0u);
  EXPECT_EQ(counters.m_dwOutOctets, 0u);
  ASSERT_TRUE(counters.Refresh());
  // The table grows by one entry, so the second sizing call can only receive the one-entry size as
  // its hint if Refresh kept the first refresh's size.
  table.interfaces.push_back({6, NO_ERROR, 3, 4});
  ASSERT_TRUE(counters.Refresh());
  // Interface 6 is now the last readable entry, so its in value 3 replaces interface 5's.
  EXPECT_EQ(counters.m_dwInOctets, 3u);
  const std::vector<ULONG> hints = {0, static_cast<ULONG>(offsetof(IP_INTERFACE_INFO, Adapter) +
                                                          sizeof(IP_ADAPTER_INDEX_MAP))};
  EXPECT_EQ(table.size_hints, hints);
}

}  // namespace
