// Large host reads behind the text files' small fetches, for any host.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace tridicka {

/// Blocks of 64 KiB that serve the lends of a few open files in place, so a
/// text file's scan costs one host call per block. A file is given a block
/// when it is opened and one is free; a file without one takes one at its
/// first lend, or else the spare. The bytes lent are those the host gives, in
/// order.
class ReadAhead {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
  /// A run reads one input at a time; the second block is to spare.
  static constexpr int kBlocks = 2;

  ReadAhead() {
    for (int i = 0; i < kBlocks; ++i) blocks_[i].data = storage_[i];
    spare_.data = storage_[kBlocks];
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// Gives `handle` a block, when one is free.
  void Attach(Handle handle) {
    for (Block& block : blocks_) {
      if (block.handle < 0) {
        block.handle = handle;
        block.pos = block.end = 0;
        return;
      }
    }
  }

  /// Drops what is held for `handle`.
  void Detach(Handle handle) {
    if (Block* block = BlockOf(handle)) block->handle = -1;
    if (spare_.handle == handle) spare_.handle = -1;
  }

  /// Lends the rest of `handle`'s block, refilled by one `fill` when used up;
  /// the bytes lent count as handed out. The view lasts until the next Lend
  /// or Detach of `handle`. A handle without a block takes a free one,
  /// or else the spare block, whose view lasts only until the next lend of
  /// another such handle. A failure lends nothing and leaves the block empty.
  template <typename Fill>
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got, Fill&& fill) {
    *got = 0;
    Block* block = BlockOf(handle);
    if (block == nullptr) block = Claim(handle);
    if (block->pos == block->end) {
      block->pos = block->end = 0;
      if (const ErrorNumber error = fill(block->data, kBlockSize, &block->end)) {
        block->end = 0;
        return error;
      }
    }
    *bytes = block->data + block->pos;
    *got = block->end - block->pos;
    block->pos = block->end;
    return 0;
  }

 private:
  struct Block {
    Handle handle = -1;
    std::size_t pos = 0;
    std::size_t end = 0;
    char* data = nullptr;  // its bytes in storage_
  };

  Block* BlockOf(Handle handle) {
    if (last_->handle == handle) return last_;
    for (Block& block : blocks_) {
      if (block.handle == handle) return last_ = &block;
    }
    return nullptr;
  }

  // A free block for a handle that found none at its opening (standard
  // input, or more files open than blocks), or else the spare.
  Block* Claim(Handle handle) {
    for (Block& block : blocks_) {
      if (block.handle < 0) {
        block.handle = handle;
        block.pos = block.end = 0;
        return last_ = &block;
      }
    }
    if (spare_.handle != handle) {
      spare_.handle = handle;
      spare_.pos = spare_.end = 0;
    }
    return &spare_;
  }

  Block blocks_[kBlocks];
  // Lends of handles without a block of their own; it never holds bytes not
  // yet handed out, so it can pass from one such handle to another.
  Block spare_;
  Block* last_ = &blocks_[0];  // the block the last lend used
  // The bytes apart from the blocks' state, with no initializer: a page is
  // touched only when a lend fills it.
  char storage_[kBlocks + 1][kBlockSize];
};

}  // namespace tridicka
