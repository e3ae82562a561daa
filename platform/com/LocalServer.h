// Out-of-process servers: a class registered with LocalServer32 is served by
// a program of its own, which all clients of the user on this machine share.
//
// Client side: CoCreateInstance (through the activator seam of ComRuntime.h)
// connects to the class's UNIX domain socket "<registry>-<clsid>.sock" in
// the user's runtime folder (<registry>: the identity of the class registry
// in use); when nothing answers it starts the registered program
// (argument "-Embedding") under the class's file lock "<registry>-<clsid>.lock", so
// that two clients never start two servers, and waits for it to listen.
// The class object it hands back forwards CreateInstance and LockServer;
// the objects it creates are proxies that forward each call.
//
// Server side: CoRegisterClassObject with CLSCTX_LOCAL_SERVER opens the
// class's socket; CoRevokeClassObject closes it. Each connection's peer must
// run under the server's own user id, or it is closed unanswered. Calls are
// served concurrently by threads of each connection; when a client's
// connection closes (the client ended or died) every reference and server
// lock it held is dropped.
//
// One channel per class, registry and client process carries the calls of all its
// threads. Frames are a 32-bit little-endian length and that many bytes; a
// frame above LocalServerMaxFrameBytes ends the connection, and so does a
// frame that does not arrive whole within LocalServerFrameTimeoutMs.
#pragma once

#include "platform/com/CWireReader.h"
#include "platform/com/CWireWriter.h"
#include "platform/com/Unknown.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zv7::com {

class CRemoteObject;

// Largest frame either side sends or accepts.
constexpr std::uint32_t LocalServerMaxFrameBytes = 16u * 1024u * 1024u;
// How long a client waits for a started program to listen, and for a server
// that is ending to make room for a new one.
constexpr DWORD LocalServerStartTimeoutMs = 30000;
// Once a frame's first byte has come, the server waits this long for the
// rest before it drops the connection.
constexpr DWORD LocalServerFrameTimeoutMs = 10000;
// Connections of the user that a server serves at once; further ones are
// closed at once.
constexpr std::size_t LocalServerMaxClients = 64;
// How long a client waits for the reply of a call unless the environment's
// ZV7_CALL_TIMEOUT_MS (milliseconds) says otherwise. A call without a reply
// by then answers RPC_E_TIMEOUT, and the channel is dropped so that the
// next activation connects afresh.
constexpr DWORD LocalServerCallTimeoutMs = 60000;
// Threads that serve the calls of one client at the same time; the thread
// that takes a call off the socket serves it and answers.
constexpr int LocalServerWorkerThreads = 8;
// While a client's calls follow each other closer than the busy spell, a
// connection's spare thread looks this often whether a call is being served
// with nobody reading, and reads on: a call that takes longer delays the
// next call of the same client by at most this much.
constexpr std::chrono::milliseconds LocalServerTakeOverPoll{1};
constexpr std::chrono::milliseconds LocalServerBusySpell{200};
// The argument with which a client starts the server program.
constexpr const wchar_t* LocalServerEmbeddingSwitch = L"-Embedding";

// The per-user runtime folder: ZV7_RUNTIME_DIR when set, else
// "$XDG_RUNTIME_DIR/zv7", else the user's cache folder
// ("$XDG_CACHE_HOME/zv7/run", else "~/.cache/zv7/run"). EnsureLocalServerFolder
// creates it with mode 0700; a folder that exists already is used only when
// it belongs to the user with mode 0700, else refused (empty answer, and a
// debug line naming the folder and the reason), never changed. A socket's
// name holds the class and the identity of the class registry in use, so
// that clients meet only the server their own registry names.
std::string LocalServerRuntimeFolder();
std::string EnsureLocalServerFolder();
std::string LocalServerSocketPath(const std::string& folder, REFCLSID clsid);

// The built-in activator: the class object of a local-server class, its
// program started from commandLine (the LocalServer32 value: a program path,
// in double quotes when it holds blanks, and optional arguments) when no
// server answers. CO_E_SERVER_EXEC_FAILURE when the program cannot be
// started or does not listen in time; E_ACCESSDENIED for an unsafe runtime
// folder; RPC_E_DISCONNECTED when the server refuses the connection.
HRESULT ActivateLocalServer(REFCLSID clsid, const std::wstring& commandLine, REFIID riid, void** ppv);

// The process id of the server that serves clsid now; S_FALSE and 0 when
// none answers.
HRESULT GetLocalServerProcessId(REFCLSID clsid, DWORD* processId);

// The user id whose connections a server accepts; empty: the process's own
// effective user id. Lets a test stand in for another user's client.
void SetLocalServerPeerUid(std::optional<std::uint32_t> uid);
// The time a server gives a frame to arrive whole; empty: the default.
// Lets a test wait less.
void SetLocalServerFrameTimeout(std::optional<DWORD> ms);

// Interface marshalling. Each interface that crosses processes has a
// hand-written proxy (client side) and stub (server side):
//   - the proxy creator makes an object that implements the interface over
//     one remote object reference and answers it queried for iid;
//   - the stub invoker reads the arguments of method number `method` from
//     `in`, calls it on `object` (an interface pointer of iid, as IUnknown*),
//     writes its out-arguments to `out` and returns the method's result;
//     RPC_E_INVALID_DATA when the arguments do not read.
using ProxyCreator = HRESULT (*)(std::shared_ptr<CRemoteObject> object, REFIID iid, void** ppv);
using StubInvoker = HRESULT (*)(IUnknown* object, ULONG method, CWireReader& in, CWireWriter& out);
// Registration is idempotent; client and server programs register the
// interfaces they use before the first activation or class registration.
void RegisterInterfaceMarshaller(REFIID iid, ProxyCreator proxy, StubInvoker stub);
bool FindProxyCreator(REFIID iid, ProxyCreator* proxy);
bool FindStubInvoker(REFIID iid, StubInvoker* stub);

namespace detail {
// Called by CoRegisterClassObject / CoRevokeClassObject for local-server
// class objects.
HRESULT StartLocalServerListener(REFCLSID clsid, DWORD cookie);
void StopLocalServerListener(DWORD cookie);
// The user id whose connections are accepted now.
std::uint32_t AllowedPeerUid();
DWORD FrameTimeoutMs();
// The client's reply limit: ZV7_CALL_TIMEOUT_MS when it holds a number of
// milliseconds above 0, else LocalServerCallTimeoutMs.
DWORD CallTimeoutMs();
}  // namespace detail

}  // namespace zv7::com
