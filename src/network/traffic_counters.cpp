#include "network/traffic_counters.h"

#include <cstddef>
#include <memory>
#include <new>

namespace network {

namespace {

class SystemTable final : public InterfaceTable {
 public:
  DWORD GetInterfaceInfo(IP_INTERFACE_INFO* table, ULONG* size) override {
    return ::GetInterfaceInfo(table, size);
  }
  DWORD GetIfEntry(MIB_IFROW* row) override { return ::GetIfEntry(row); }
};

}  // namespace

InterfaceTable& SystemInterfaceTable() {
  static SystemTable table;
  return table;
}

}  // namespace network

bool CNetWorkDataStream::Refresh() {
  // Only the size this writes matters, whatever the call returns.
  table_.GetInterfaceInfo(nullptr, &m_ulTableSize);
  if (m_ulTableSize == 0) return false;
  const ULONG block_size = m_ulTableSize;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[block_size]);
  if (!block) return false;
  auto* table = reinterpret_cast<IP_INTERFACE_INFO*>(block.get());
  if (table_.GetInterfaceInfo(table, &m_ulTableSize) != NO_ERROR) return false;
  // The adapter count is believed only as far as the entries lie inside the block.
  const std::size_t header = offsetof(IP_INTERFACE_INFO, Adapter);
  if (block_size < header || table->NumAdapters <= 0) return true;
  const std::size_t room = (block_size - header) / sizeof(IP_ADAPTER_INDEX_MAP);
  std::size_t count = static_cast<std::size_t>(table->NumAdapters);
  if (count > room) count = room;
  const auto* entries = reinterpret_cast<const IP_ADAPTER_INDEX_MAP*>(block.get() + header);
  MIB_IFROW row;
  for (std::size_t i = 0; i < count; ++i) {
    row = MIB_IFROW{};
    row.dwIndex = entries[i].Index;
    if (table_.GetIfEntry(&row) == NO_ERROR) {
      m_dwInOctets = row.dwInOctets;
      m_dwOutOctets = row.dwOutOctets;
    }
  }
  return true;
}
