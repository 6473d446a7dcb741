#include "test_bus.h"

#include <algorithm>
#include <cstring>

TestBus bus;

void PrintTo(const Access& a, std::ostream* os) {
  static const char* const kNames[] = {"Op", "Rd", "Wr"};
  char text[32];
  snprintf(text, sizeof text, "%s $%04X=$%02X", kNames[int(a.kind)], a.addr, a.value);
  *os << text;
}

void TestBus::Clear() {
  memset(mem, 0, sizeof mem);
  log.clear();
  answers.clear();
  on_loop = nullptr;
  loop_cycles.clear();
  cpu = nullptr;
  plain = false;
  unsteady.clear();
  status_port = -1;
}

void TestBus::Put(uint16_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) mem[at++] = b;
}

uint8_t Op6502(uint16_t address) {
  uint8_t v = bus.mem[address];
  bus.log.push_back({Bus::Op, address, v});
  return v;
}

uint8_t Rd6502(uint16_t address) {
  uint8_t v = bus.mem[address];
  bus.log.push_back({Bus::Rd, address, v});
  if (address == bus.status_port) bus.mem[address] = v & 0x7F;
  return v;
}

bool Plain6502(uint16_t) { return bus.plain; }

bool Steady6502(uint16_t address) {
  return bus.plain && std::find(bus.unsteady.begin(), bus.unsteady.end(), address) == bus.unsteady.end();
}

void Wr6502(uint16_t address, uint8_t value) {
  bus.log.push_back({Bus::Wr, address, value});
  bus.mem[address] = value;
}

int Loop6502() {
  bus.loop_cycles.push_back(bus.cpu ? bus.cpu->cycles_left : 0);
  if (bus.on_loop) return bus.on_loop(bus.cpu);
  if (bus.answers.empty()) return INT_QUIT;
  int code = bus.answers.front();
  bus.answers.pop_front();
  return code;
}

void CpuTest::SetUp() {
  bus.Clear();
  bus.cpu = &cpu;
  Trace6502 = nullptr;
  cpu = Cpu6502{};
  cpu.period = 113;
  cpu.cycles_left = 113;
  cpu.status = R_FLAG;
  cpu.sp = 0xFD;
}

void CpuTest::TearDown() {
  Trace6502 = nullptr;
  bus.cpu = nullptr;
}

int CpuTest::Step(uint16_t at, std::initializer_list<uint8_t> code) {
  bus.Put(at, code);
  cpu.pc = at;
  int32_t before = cpu.cycles_left;
  bus.log.clear();
  Exec6502(&cpu);
  return before - cpu.cycles_left;
}
