#pragma once
// Registers the layer_sequence built-ins and sequence_instance_exists in their place among the
// layer group's rows.
void LayerSequence_AddRows();
