// The pool of a pending-send queue (internal to the queue and the typed sends).
#pragma once

#include <cstdint>

#include "korvel/base/modules/penv/kvl_msg_queue.hpp"

// Memory a node takes: the node and its buffers, in bytes.
int64_t kvi_node_footprint(const kvl_buffer_node& node);
// A node for a new send, from the pool or newly allocated; null when none can be had.
kvl_buffer_node* kvi_take_node(kvl_buffer_queue& mesg_queue);
// Keeps a node whose send has completed (already unlinked) for later sends, or frees it.
void kvi_stock_node(kvl_buffer_queue& mesg_queue, kvl_buffer_node* node);
