#include "app/ForwardDraft.h"

#include <algorithm>

using gt::core::Any;
using gt::core::Dictionary;
using gt::core::String;

namespace tunnel {

ForwardDraft::ForwardDraft() : ownDomainShown(false), fixedBandwidth(false), fixedValue(0) {}

String ForwardDraft::hostPrefix() const {
    int const dot = address.indexOf(u'.');
    return dot < 0 ? address : address.left(dot);
}

String ForwardDraft::hostDomain() const {
    int const dot = address.indexOf(u'.');
    return dot < 0 ? String() : address.mid(dot + 1, address.length() - dot - 1);
}

String ForwardDraft::hostCustom() const { return ownDomainShown ? ownDomain.toLower() : String(); }

String ForwardDraft::newClientHost() const { return clientHost.toLower(); }

int ForwardDraft::port() const { return clientPort.toInt(); }

int ForwardDraft::bandwidth() const { return fixedBandwidth ? fixedValue : 0; }

Dictionary<Any> ForwardDraft::modifyFields() const {
    Dictionary<Any> fields;
    fields.set(u"label", Any(label));
    fields.set(u"client_host", Any(clientHost));
    fields.set(u"client_port", Any(port()));
    fields.set(u"bandwidth", Any(bandwidth()));
    return fields;
}

int ForwardDraft::createdIn(gt::core::Array<Forward> const& forwards, gt::core::Array<long long> const& known,
                            long long deviceId, long long nodeId) const {
    for (int i = 0; i < forwards.count(); ++i) {
        Forward const& f = forwards[i];
        if (std::find(known.begin(), known.end(), f.id) != known.end()) continue;
        if (f.device_id == deviceId && f.node_id == nodeId && f.label == label && f.protocol == protocol &&
            f.host_prefix == hostPrefix() && f.host_domain == hostDomain() && f.host_custom == hostCustom() &&
            f.client_host == newClientHost() && f.client_port == port() && f.bandwidth == bandwidth())
            return i;
    }
    return -1;
}

bool ForwardDraft::isSavedIn(Forward const& forward) const {
    return forward.label == label && forward.client_host == clientHost && forward.client_port == port() &&
           forward.bandwidth == bandwidth();
}

}  // namespace tunnel
