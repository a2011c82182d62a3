#pragma once
// An instance's physics body is made and freed by the physics area. It installs the maker with
// the first world it makes, since without a world no body is made, and the release with the first
// body it makes, so an instance that never had a body never calls into physics.
class CInstance;
class CRoom;

void Instance_SetBodyMaker(void (*make)(CInstance* instance, CRoom* room));
void Instance_SetBodyRelease(void (*release)(CInstance* instance));
