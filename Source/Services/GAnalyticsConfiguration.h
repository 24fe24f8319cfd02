// GAnalyticsConfiguration: how the usage-statistics client is set up: the
// property identifier its messages carry, whether it speaks HTTPS and
// whether it posts to the service's debug endpoint.
#pragma once

#include <QString>

class GAnalyticsConfiguration
{
public:
    GAnalyticsConfiguration(const QString& property_id, bool https, bool debug_endpoint)
        : property_id(property_id), https(https), debug_endpoint(debug_endpoint)
    {
    }

    const QString& inq_property_id() const { return property_id; }
    bool inq_https() const { return https; }
    bool inq_debug_endpoint() const { return debug_endpoint; }

private:
    QString property_id;
    bool https;
    bool debug_endpoint;
};
