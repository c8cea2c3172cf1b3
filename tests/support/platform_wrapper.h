// A platform that forwards every call to an in-memory one, so that a test rig
// overrides only the calls it watches or breaks.
#pragma once

#include "platform/platform.h"
#include "support/fake_platform.h"

namespace tridicka {

// Holds the in-memory platform as a member, since FakePlatform is final and cannot be derived
// from. Calls that the fake makes to itself stay inside it and do not reach an override in a rig:
// a rig that overrides Write does not see the bytes WriteIfReady passes on, and one that overrides
// IsRegularFile does not change what Flush does.
class PlatformWrapper : public Platform {
 public:
  // Public, so a test can set up files and faults and read the log directly. An override that
  // answers without forwarding leaves the fake's call number and log unmoved.
  FakePlatform fake;

  ErrorNumber Open(std::string_view name, Handle* handle) override { return fake.Open(name, handle); }
  ErrorNumber Create(std::string_view name, Handle* handle) override { return fake.Create(name, handle); }
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override {
    return fake.Write(handle, buffer, size, taken);
  }
  ErrorNumber Close(Handle handle) override { return fake.Close(handle); }
  ErrorNumber Flush(Handle handle) override { return fake.Flush(handle); }
  bool IsDevice(Handle handle) override { return fake.IsDevice(handle); }
  bool IsRegularFile(Handle handle) override { return fake.IsRegularFile(handle); }
  Identity Identify(std::string_view name, FileIdentity* identity) override { return fake.Identify(name, identity); }
  bool IdentifyStandardOutput(FileIdentity* identity) override { return fake.IdentifyStandardOutput(identity); }
  Date Today() override { return fake.Today(); }
  // Refers to the flag inside the fake, so the reference is good only as long as this object
  // lives.
  const volatile std::sig_atomic_t& InterruptFlag() override { return fake.InterruptFlag(); }
  void Exit(int code) override { fake.Exit(code); }
  bool IdentifyStandardError(FileIdentity* identity) override { return fake.IdentifyStandardError(identity); }
  bool SameFile(const FileIdentity& a, const FileIdentity& b) override { return fake.SameFile(a, b); }
  void Protect(const FileIdentity& identity) override { fake.Protect(identity); }
  bool Stamp(Handle handle, FileStamp* stamp) override { return fake.Stamp(handle, stamp); }
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override {
    // The lent bytes belong to the fake; an override that closes or lends the handle again ends
    // the view.
    return fake.Lend(handle, bytes, got);
  }
  bool ErrorSharesOutput() override { return fake.ErrorSharesOutput(); }
  bool ListFolder(std::string_view name, FolderListing& listing) override { return fake.ListFolder(name, listing); }
  void WriteIfReady(Handle handle, const char* bytes, std::size_t size) override {
    fake.WriteIfReady(handle, bytes, size);
  }
  std::string_view CollidingHostError() override { return fake.CollidingHostError(); }
  bool PlantedLink(std::string_view name) override { return fake.PlantedLink(name); }
  std::size_t FolderPartLength(std::string_view name) override { return fake.FolderPartLength(name); }
  bool StampOf(std::string_view name, FileStamp* stamp) override { return fake.StampOf(name, stamp); }
};

}  // namespace tridicka
