// Traffic counters: the received and sent byte counters of the network interfaces as last
// refreshed through IP Helper. Nothing refreshes them on its own; the page polls. The two IP
// Helper calls go through InterfaceTable, so a test can give any table. UI thread only.
#pragma once

#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>

namespace network {

// GetInterfaceInfo and GetIfEntry.
class InterfaceTable {
 public:
  virtual DWORD GetInterfaceInfo(IP_INTERFACE_INFO* table, ULONG* size) = 0;
  virtual DWORD GetIfEntry(MIB_IFROW* row) = 0;

 protected:
  ~InterfaceTable() = default;
};

// The system's IP Helper.
InterfaceTable& SystemInterfaceTable();

}  // namespace network

// The counters of the last interface whose entry could be read (not a sum over interfaces),
// as the platform's raw 32-bit values. Both are 0 until a refresh reads an entry.
class CNetWorkDataStream {
 public:
  explicit CNetWorkDataStream(network::InterfaceTable& table = network::SystemInterfaceTable())
      : table_(table) {}
  CNetWorkDataStream(const CNetWorkDataStream&) = delete;
  CNetWorkDataStream& operator=(const CNetWorkDataStream&) = delete;
  virtual ~CNetWorkDataStream() = default;

  // Reads the interface table and each listed interface's entry. Returns false, counters
  // unchanged, when the table cannot be sized, allocated or read; an entry that cannot be read
  // is skipped.
  bool Refresh();

  // The table's byte size as the platform last gave it: the size hint of the next refresh.
  ULONG m_ulTableSize = 0;
  std::uint32_t m_dwInOctets = 0;
  std::uint32_t m_dwOutOctets = 0;

 private:
  network::InterfaceTable& table_;
};
