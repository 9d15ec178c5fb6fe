#pragma once
// The game network as the scripts see it, besides the LuaCall operations:
//
//   InstructionBrideg   InstructionBrideg.Instance:initCommunication(ip, port, url, type),
//                       :Connect(retry[, notify], timeout), :StartHeart(ms, ms), :isConnect() ...
//   NetConstants        NetConstants.SESSION_ID, .MERGE_PACKECT_TIME, .DEVICE_ID,
//                       .CURRENT_UI_TAG, .PROTOCOL_INDEX (read and write), .MODULE_SYS and the
//                       ACTION_* ids (read only). The handshake key is a deployment setting and
//                       is not visible to the scripts.
//   CommunicationType, SendAdapteType, ErrorCode   enumerations (tables of numbers)
//   NoticeMssage        NoticeMssage.New(code, description), .code, .description, .MsgId,
//                       :ToString()
//
// BindNetwork also makes `state` the Lua
// machine of the notification center (its "netReceiveHandle" receives the network events), hands
// the notification center's delivery to the Lua manager's frame tick, and fills the teardown steps
// of the notification center and the connection bridge. Main thread only.

namespace engine {
class LuaState;
}

namespace host {

void BindNetwork(engine::LuaState& state);

}  // namespace host
