"""A two-input test network: out = 2 * a + b, a and b of shape [1, 2, 3]."""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

inputs = [helper.make_tensor_value_info(n, TensorProto.FLOAT, [1, 2, 3]) for n in ("a", "b")]
outputs = [helper.make_tensor_value_info("sum", TensorProto.FLOAT, [1, 2, 3])]
two = numpy_helper.from_array(np.array([2.0], dtype=np.float32), "two")
nodes = [helper.make_node("Mul", ["a", "two"], ["twice"]), helper.make_node("Add", ["twice", "b"], ["sum"])]
model = helper.make_model(helper.make_graph(nodes, "test", inputs, outputs, [two]),
                          opset_imports=[helper.make_opsetid("", 11)])
model.ir_version = 7
onnx.checker.check_model(model)
with open(sys.argv[1], "wb") as f:
    f.write(model.SerializeToString())
