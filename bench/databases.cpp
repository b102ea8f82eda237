// Times the record-database engine on 100,000 records of mixed sizes, types and names: created
// type after type (written in batches), 10,000 more with the types taking turns, a fifth of them
// changed, the database reopened, every record looked up by id and every named one by name, 60%
// removed and the rest compacted by the update. It prints each step's time and the file's size,
// then checks every live record byte for byte.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_runtime.h"
#include "kernel/kstring.h"
#include "storage/database.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kInterleaved = 10000;  // added with the types taking turns: each moves the later lists
constexpr int kBatch = 10000;  // records held in handles at once: the handle table has 32767 entries
constexpr int kTypes = 8;

struct Record {
  OSType type;
  int32_t id;
  std::string name;  // empty for none
  uint32_t size;
  uint8_t seed;      // the data are bytes seed, seed + 1, ...
  bool removed;
};

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

OSType TypeCode(int k) {
  char text[5];
  snprintf(text, sizeof text, "TY%02d", k);
  return ReadFourCharCode(reinterpret_cast<const uint8_t*>(text));
}

// Most records are small, some a few kilobytes, a few up to 16 KB.
uint32_t RecordSize(std::mt19937& random) {
  uint32_t kind = random() % 100;
  if (kind < 70) return random() % 257;
  if (kind < 98) return 256 + random() % 3841;
  return 4096 + random() % 12289;
}

void Fill(uint8_t* data, const Record& r) {
  for (uint32_t i = 0; i < r.size; i++) data[i] = static_cast<uint8_t>(r.seed + i);
}

Handle NewRecordData(const Record& r) {
  Handle h = NewHandleOrError(static_cast<int32_t>(r.size));
  if (r.size) {
    Fill(static_cast<uint8_t*>(HLock(h)), r);
    HUnlock(h);
  }
  return h;
}

CountedString Counted(const std::string& name) { return CountedString(name.c_str()); }

uint32_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}

void Report(const char* step, double seconds, const std::string& path, int count) {
  printf("%-36s %9.3f s %12.1f us each %12u bytes\n", step, seconds, 1e6 * seconds / count, FileSize(path));
}

// Lets go of the handles of a batch once its records are written.
void ReleaseAll(std::vector<Handle>& handles) {
  for (Handle h : handles) ReleaseRecord(h, RecordRelease::kDispose);
  handles.clear();
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  BenchRuntime runtime;
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  std::string path = std::string(folder) + "kavrel-bench.db";
  DeleteFileA(path.c_str());
  Value pathname = NewStringCopy(path.c_str());
  CreateDatabaseFile(pathname, FourCharCode("LISP"), FourCharCode("TEXT"));

  std::mt19937 random(20);
  std::vector<Record> records(kRecords + kInterleaved);
  for (int i = 0; i < kRecords + kInterleaved; i++) {
    Record& r = records[i];
    r.type = TypeCode(i < kRecords ? i / (kRecords / kTypes) : i % kTypes);
    r.id = i;
    if (i % 4 != 3) r.name = "Record " + std::to_string(i) + (i % 5 ? "" : " with a longer name");
    r.size = RecordSize(random);
    r.seed = static_cast<uint8_t>(random());
    r.removed = false;
  }

  Database* db = OpenDatabase(pathname, true);
  std::vector<Handle> batch;
  double start = Now();
  for (int i = 0; i < kRecords; i++) {
    const Record& r = records[i];
    Handle h = NewRecordData(r);
    AddRecord(h, r.type, r.id, Counted(r.name).Bytes(), db);
    batch.push_back(h);
    if (batch.size() == kBatch) {
      UpdateDatabase(db);
      ReleaseAll(batch);
    }
  }
  Report("create (update every 10,000)", Now() - start, path, kRecords);

  start = Now();
  for (int i = kRecords; i < kRecords + kInterleaved; i++) {
    const Record& r = records[i];
    Handle h = NewRecordData(r);
    AddRecord(h, r.type, r.id, Counted(r.name).Bytes(), db);
    batch.push_back(h);
  }
  UpdateDatabase(db);
  ReleaseAll(batch);
  Report("add 10,000, types taking turns", Now() - start, path, kInterleaved);

  start = Now();
  int changed = 0;
  for (size_t i = 0; i < records.size(); i += 5) {
    Record& r = records[i];
    Handle h = GetRecord(r.type, r.id, db, RecordLoad::kLoad);
    r.size = i % 10 ? r.size / 2 : r.size + 100;  // shrink in place, or grow and move
    r.seed = static_cast<uint8_t>(r.seed + 1);
    SetHandleSizeOrError(h, static_cast<int32_t>(r.size));
    if (r.size) {
      Fill(static_cast<uint8_t*>(HLock(h)), r);
      HUnlock(h);
    }
    ChangedRecord(h);
    batch.push_back(h);
    changed++;
    if (batch.size() == kBatch) {
      UpdateDatabase(db);
      ReleaseAll(batch);
    }
  }
  UpdateDatabase(db);
  ReleaseAll(batch);
  Report("change a fifth", Now() - start, path, changed);

  start = Now();
  CloseDatabase(db, CloseUpdate::kUpdate);
  db = OpenDatabase(pathname, true);
  Report("close and reopen", Now() - start, path, 1);

  start = Now();
  for (const Record& r : records) {
    Handle h = GetRecord(r.type, r.id, db, RecordLoad::kNoLoad);
    if (!h) printf("missing id %d\n", r.id);
    ReleaseRecord(h, RecordRelease::kDispose);
  }
  Report("look up by id", Now() - start, path, static_cast<int>(records.size()));

  start = Now();
  int named = 0;
  for (const Record& r : records) {
    if (r.name.empty()) continue;
    std::string shouted = r.name;
    for (char& c : shouted) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
    Handle h = GetNamedRecord(r.type, Counted(shouted).Bytes(), db, RecordLoad::kNoLoad);
    if (!h) printf("missing name %s\n", r.name.c_str());
    ReleaseRecord(h, RecordRelease::kDispose);
    named++;
  }
  Report("look up by name", Now() - start, path, named);

  start = Now();
  std::mt19937 chooser(60);
  int removed = 0;
  for (Record& r : records) {
    if (chooser() % 10 >= 6) continue;
    Handle h = GetRecord(r.type, r.id, db, RecordLoad::kNoLoad);
    RemoveRecord(h);
    DisposeHandle(h);
    r.removed = true;
    removed++;
  }
  Report("remove 60%", Now() - start, path, removed);

  start = Now();
  UpdateDatabase(db);
  Report("update (compacts)", Now() - start, path, 1);
  CloseDatabase(db, CloseUpdate::kSkip);

  db = OpenDatabase(pathname, false);
  int live = 0, bad = 0;
  std::vector<uint8_t> expected;
  for (const Record& r : records) {
    Handle h = GetRecord(r.type, r.id, db, RecordLoad::kLoad);
    if (r.removed) {
      if (h) bad++;
      continue;
    }
    live++;
    expected.resize(r.size);
    Fill(expected.data(), r);
    if (!h || GetHandleSize(h) != static_cast<int32_t>(r.size) ||
        (r.size && memcmp(HLock(h), expected.data(), r.size) != 0))
      bad++;
    if (h && r.size) HUnlock(h);
    ReleaseRecord(h, RecordRelease::kDispose);
  }
  int counted = 0;
  for (int k = 0; k < kTypes; k++) counted += CountRecords(TypeCode(k), db);
  CloseDatabase(db, CloseUpdate::kSkip);
  printf("%d live records, %d counted, %d wrong or missing\n", live, counted, bad);
  DeleteFileA(path.c_str());
  return bad == 0 && counted == live ? 0 : 1;
}
