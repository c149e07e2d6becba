/*
 * Settles when two statuses are equal and whether a line's status, inclusion and decision make it
 * do something or create a student.
 */
#include "models/classlists/ListImportLine.h"

bool ListImportLine::Status::operator==(const Status& other) const
{
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::OtherGroup:
        return group.has_value() == other.group.has_value() && (!group || group->rawValue() == other.group->rawValue());
    case Kind::Error:
        return message == other.message;
    default:
        return true;
    }
}

bool ListImportLine::isActionable() const
{
    if (!included || status.kind == Kind::Error || status.kind == Kind::AlreadyEnrolled) {
        return false;
    }
    return !(status.kind == Kind::SameName && decision == Decision::Undecided);
}

bool ListImportLine::createsStudent() const
{
    // Inclusion is not looked at here: an excluded new row still answers true, so test
    // isActionable() first when counting.
    return status.kind == Kind::New || (status.kind == Kind::SameName && decision == Decision::OtherPerson);
}
