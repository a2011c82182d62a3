#include "runner/Function/Function_Network.h"

#include "runner/Function/Function_Registry.h"

// Rows without a routine raise "not implemented: <name>" until their area is built.

static const BuiltinFunctionRow kNetworkRows[] = {
    {"network_create_socket", 1, nullptr},
    {"network_create_socket_ext", 2, nullptr},
    {"network_create_server", 3, nullptr},
    {"network_create_server_raw", 3, nullptr},
    {"network_connect", 3, nullptr},
    {"network_connect_raw", 3, nullptr},
    {"network_connect_async", 3, nullptr},
    {"network_connect_raw_async", 3, nullptr},
    {"network_send_packet", 3, nullptr},
    {"network_send_raw", 3, nullptr},
    {"network_send_broadcast", 4, nullptr},
    {"network_send_udp", 5, nullptr},
    {"network_send_udp_raw", 5, nullptr},
    {"network_resolve", 1, nullptr},
    {"network_destroy", 1, nullptr},
    {"network_set_timeout", 3, nullptr},
    {"network_set_config", 2, nullptr},
};

void Network_Register() { Function_AddTable(kNetworkRows); }
