#pragma once
// An instance's physics body is made and freed by the physics area. It installs the release with
// the first body it makes, so an instance that never had a body never calls into physics.
class CInstance;

void Instance_SetBodyRelease(void (*release)(CInstance* instance));
