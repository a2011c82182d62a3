#pragma once
// Reliable delivery for UDP client sockets: a checksum and sequence number in front of each
// datagram, acknowledgements from the receiver, resends from the sender and duplicates dropped.
// Both ends must have it on. Main thread only, under "SocketMutex".
#include <cstddef>
#include <cstdint>

class qbSocket;

// The header: CRC-32 of everything after its own word, type, sequence number.
constexpr int kReliableUdpHeaderSize = 12;
constexpr uint32_t kReliableUdpData = 1;
constexpr uint32_t kReliableUdpAck = 2;
// Senders are unauthenticated: a socket remembers at most this many, forgetting the one heard
// from least recently.
constexpr size_t kReliableUdpMaxPeers = 4096;

// Sends the payload as a reliable datagram and keeps it until acknowledged: the bytes sent
// (header included) or the negative send result.
int ReliableUdp_Send(qbSocket* socket, const char* host, int port, const uint8_t* payload, int size);
// The start of the payload to deliver from a received datagram (it runs to the datagram's
// end), or null when the datagram is dropped or was only an acknowledgement.
const uint8_t* ReliableUdp_Filter(int32_t socketId, const uint8_t* data, int size, const char* ip, int port);
// Records a sequence number from a sender: false for one already received.
bool ReliableUdp_Accept(int32_t socketId, const char* ip, int port, uint32_t sequence);
// Once per frame: acknowledgements due and resends due.
void ReliableUdp_Update();
// A destroyed socket's peers and pending datagrams go with it.
void ReliableUdp_ForgetSocket(int32_t socketId);
// Everything, and the sequence numbers start again from 1.
void ReliableUdp_Shutdown();

size_t ReliableUdp_PeerCount(int32_t socketId);
size_t ReliableUdp_PendingCount();
