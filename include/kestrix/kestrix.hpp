// The whole public interface of kestrix.
#pragma once
