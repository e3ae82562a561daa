// The reference of the benchmarks that put a transport's round trip beside
// the bare one: a loopback TCP server that echoes whatever arrives on one
// accepted connection until it closes.
#pragma once

#include "common/helperclass/CThread.h"
#include "common/helperclass/Delegate.h"
#include "platform/net/CTcpListener.h"
#include "platform/net/CTcpSocket.h"

class EchoServer {
public:
    bool Start()
    {
        if (m_listener.Listen(0) != 0)
            return false;
        return m_thread.Start(Corvel::Delegate1<EchoServer, void, void*>(this, &EchoServer::Run), nullptr);
    }
    ~EchoServer()
    {
        if (m_thread.IsRunning())
            m_thread.Wait();
    }
    WORD Port() const { return m_listener.Port(); }

private:
    void Run(void*)
    {
        zv7::net::CTcpSocket connection;
        if (m_listener.Accept(&connection, 10000) != 0)
            return;
        connection.SetNoDelay(true);
        BYTE buffer[512];
        for (int count; (count = connection.Receive(buffer, sizeof(buffer))) > 0;)
            if (connection.SendAll(buffer, static_cast<std::size_t>(count), 4000) != 0)
                return;
    }

    zv7::net::CTcpListener m_listener;
    CThread m_thread;
};
